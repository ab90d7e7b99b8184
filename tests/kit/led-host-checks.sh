# Sourced by the scripts that run the C host of tests/kit on the simulated console, wherever it
# was built and installed: the verdicts its output and the console log must give.
#
# check_led_host WORK RUN [WRAPPER...]: RUN ANSWER [WRAPPER...] runs led-host on the simulated
# console with KESTRIN_SIM_CONSOLE_LEDS=2, answering ANSWER, under WRAPPER (a memory checker)
# if given, with the console log appearing as WORK/console.log; its standard output and error
# go to WORK/out and WORK/err. The wrapper is used for the passing run only.

# led_host_run WORK EXPECTED RUN ANSWER [WRAPPER...]: one run, ending with the EXPECTED status.
led_host_run() {
  local work=$1 expected=$2 run=$3 answer=$4
  shift 4
  local status=0
  "$run" "$answer" "$@" >"$work/out" 2>"$work/err" || status=$?
  if [[ $status != "$expected" ]]; then
    echo "answer $answer: status $status, expected $expected" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
  fi
}

led_host_expect() {  # led_host_expect TEXT FILE
  if ! grep -qF -- "$1" "$2"; then
    echo "no \"$1\" in $2:" >&2
    cat "$2" >&2
    exit 1
  fi
}

check_led_host() {
  local work=$1 run=$2
  shift 2
  rm -f "$work/console.log"
  led_host_run "$work" 0 "$run" 0 "$@"
  led_host_expect 'status="Success"' "$work/out"
  led_host_expect '<idResult' "$work/out"
  led_host_expect 'currentState="passed"' "$work/out"
  led_host_expect 'prompts answered: 2' "$work/out"
  # The LEDs were lit and came back to what they were.
  led_host_expect 'KDSETLED 7' "$work/console.log"
  [[ $(grep KDSETLED "$work/console.log" | tail -n 1 | cut -d ' ' -f 2-) == "KDSETLED 2" ]] || {
    echo "the LEDs did not end as they began:" >&2
    cat "$work/console.log" >&2
    exit 1
  }

  # The answer is what decides: "No" (and another device than the keyboard) fails the test.
  rm -f "$work/console.log"
  led_host_run "$work" 1 "$run" 1
  led_host_expect 'currentState="failed"' "$work/out"
}
