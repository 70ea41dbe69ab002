"""The command-line arguments of the examples that the gallery runs: the
files they draw go to a scratch directory beside the build (the gallery
shows the figures they leave open), never into the source tree."""
import pathlib

SCRATCH = pathlib.Path(__file__).resolve().parents[1] / "_build" / "gallery-scratch"
ARGS = {
    "plot_earth_orientation.py": [str(SCRATCH / "earth_orientation.png")],
    "passes.py": ["--png", str(SCRATCH / "passes.png")],
    # Six hours: four orbits, a map that can be read.
    "sgp4_to_itrf.py": ["--hours", "6", "--png", str(SCRATCH / "ground_track.png")],
}


def reset_argv(gallery_conf, script_vars):
    SCRATCH.mkdir(parents=True, exist_ok=True)
    return ARGS.get(pathlib.Path(script_vars["src_file"]).name, [])
