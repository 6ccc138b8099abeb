#!/usr/bin/env bash
# A one-minute collection through the built program: well-formed lines of the tone, one line per
# period within 2 %, and resident memory steady within 5 MiB (see scripts/soak.sh, whose full
# half hour is run by hand).
exec bash "$(dirname "$0")/../../scripts/soak.sh" 60
