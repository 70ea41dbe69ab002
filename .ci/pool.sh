# The processor pool of CI's jobs (.ci/run), sourced by the scripts that run
# steps for them.  TELLURIX_CI_POOL_FD names a pipe holding one token per
# core; a step that needs the processor takes a token for as long as it
# runs, so that the jobs side by side never ask more of the processor than
# it has.  Without TELLURIX_CI_POOL_FD (a script run alone) the steps just
# run.  TELLURIX_CI_STEPS names a file that receives a line per step:
# seconds, job (TELLURIX_CI_JOB), step, seconds of processor.

# cpu STEP COMMAND...: COMMAND, holding one token.
cpu() {
    _pool_run 1 "$@"
}

# cpu_all STEP COMMAND...: COMMAND with the processor to itself (every token).
cpu_all() {
    _pool_run "${TELLURIX_CI_CORES:-$(nproc)}" "$@"
}

# _pool_cpu: the processor seconds of this shell's children that have ended
# (set, not printed: times must run in this very shell, not in a command
# substitution's).
_pool_children_cpu() {
    local file
    file=$(mktemp)
    times >"$file"
    # The second line: "XmY.YYYs XmY.YYYs", the children's user and system.
    _pool_cpu=$(awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
        printf "%.0f", s }' "$file")
    rm -f "$file"
}

_pool_run() {
    local count=$1 step=$2 tokens='' token i start cpu_start status=0
    shift 2
    if [ -n "${TELLURIX_CI_POOL_FD:-}" ]; then
        # The first token waiting, the others only if free at once: a step
        # that wants every token gives back what it holds and tries again
        # later rather than keep one idle while the other steps wait for it.
        while :; do
            read -r -n 1 -u "$TELLURIX_CI_POOL_FD" token && tokens=$token
            for (( i = 1; i < count; i++ )); do
                read -r -n 1 -t 1 -u "$TELLURIX_CI_POOL_FD" token && tokens+=$token
            done
            [ "${#tokens}" -lt "$count" ] || break
            printf %s "$tokens" >&"$TELLURIX_CI_POOL_FD"
            tokens=''
            sleep 5
        done
    fi
    start=$(date +%s)
    _pool_children_cpu
    cpu_start=$_pool_cpu
    "$@" || status=$?
    if [ -n "$tokens" ]; then
        printf %s "$tokens" >&"$TELLURIX_CI_POOL_FD"
    fi
    if [ -n "${TELLURIX_CI_STEPS:-}" ]; then
        _pool_children_cpu
        printf '%s\t%s\t%s\t%s\n' "$(( $(date +%s) - start ))" "${TELLURIX_CI_JOB:-?}" "$step" \
            "$(( _pool_cpu - cpu_start ))" >>"$TELLURIX_CI_STEPS" 2>/dev/null
    fi
    return "$status"
}
