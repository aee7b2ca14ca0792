#!/usr/bin/env bash
# Fails when code outside windows/ writes the window table, or code above
# the display calls a terminal operation.  The windows
# module alone creates, switches, renews, renames and closes windows and
# sets "modified"; everything else reads the table and calls its
# operations.  Checked: assignments, increments and resets of the table's
# records, of the window count, the current window and its head, and of the
# fields that only window records have.
set -uo pipefail
cd "$(dirname "$0")/.."

table='windows\.(table\[[^]]*\]|count|current|current_head)[[:space:]]*(=[^=]|\+\+|--|\+=|-=)'
bumps='(\+\+|--)[[:space:]]*windows\.(count|current)\b'
fields='(\.|->)(modified|buffer_kind|file_image|file_name|bookmark_file|saved_view|line_count_known|hidden|made_from|serial_number)[[:space:]]*(=[^=]|\+\+|--|\+=|-=)'
whole='(memset|memcpy|memmove)[[:space:]]*\(&?windows\.table'
entry='(windows\.table\[[^]]*\]|current_window_record\(\))(\.|->)[a-z_]+[[:space:]]*(=[^=]|\+\+|--|\+=|-=)'

faults=$(grep -rnE --include='*.cpp' --include='*.h' "$table|$bumps|$fields|$whole|$entry" \
             base buffer calc search files journal display keyboard editing help commands \
             driver tests bench 2>/dev/null | grep -v '^\s*//' | grep -vE ':[0-9]+:[[:space:]]*//')
if [ -n "$faults" ]; then
    printf '%s\n' "$faults"
    echo "window table: written outside windows/ (use the windows module's operations)"
    exit 1
fi
echo "window table: written by windows/ alone"

# Only the display (and the driver, which starts and ends it) talks to the
# terminal: the code above it records redraw hints and calls the display's
# own operations.
calls=$(grep -rnE --include='*.cpp' --include='*.h' '\bterm_[a-z_]+[[:space:]]*\(' \
            base buffer calc search files journal windows keyboard editing help commands \
            2>/dev/null | grep -vE ':[0-9]+:[[:space:]]*//')
if [ -n "$calls" ]; then
    printf '%s\n' "$calls"
    echo "terminal operations: called outside display/ and driver/"
    exit 1
fi
echo "terminal operations: called from display/ and driver/ alone"
