#!/bin/sh
# A stand-in for the editor in the harness's own tests, run in the harness's
# pseudo-terminal. It shows its terminal size and a few cells in reverse video
# and in Latin-1, rings the bell once, writes a screen dump of what it showed
# (when KQ_SCREEN_DUMP is set), then reads the terminal in raw mode one byte at
# a time, appending each byte in hexadecimal to a file and showing the count,
# until it reads "q" or the terminal ends; then it exits with the status given.
#
# Arguments: exit status, file for the bytes read, dump mode:
#   match     the dump equals the screen (one cell marked invalid holds another byte)
#   mismatch  the dump differs from the screen in one cell and in the cursor
#   none      no dump is written
status=$1
hexfile=$2
mode=$3
LC_ALL=C
export LC_ALL

stty raw -echo </dev/tty
size=$(stty size </dev/tty)
rows=${size% *}
cols=${size#* }
count=0
last=none

dump() {
    if [ "$mode" = none ] || [ -z "$KQ_SCREEN_DUMP" ]; then
        return 0
    fi
    awk -v rows="$rows" -v cols="$cols" -v size="$size" -v mode="$mode" \
        -v status_line="Read $count last $last" '
    function put(r, c, text, rev,   i) {
        for (i = 0; i < length(text); i++) {
            ch[r, c + i] = substr(text, i + 1, 1)
            rv[r, c + i] = rev
        }
    }
    BEGIN {
        for (r = 0; r < rows; r++)
            for (c = 0; c < cols; c++) {
                ch[r, c] = " "
                rv[r, c] = "0"
            }
        put(0, 0, "Size " size, "0")
        put(2, 4, "REV", "1")
        put(2, 7, " plain", "0")
        put(3, 0, "\351t\351", "0")
        put(4, 0, status_line, "0")
        ch[1, 0] = "Z"
        rv[1, 0] = "?"
        cursor_row = 5
        cursor_column = 9
        if (mode == "mismatch") {
            ch[3, 1] = "T"
            cursor_column = 8
        }
        printf "KQ-SCREEN %d %d %d %d\n", rows, cols, cursor_row, cursor_column
        for (r = 0; r < rows; r++) {
            line = ""
            for (c = 0; c < cols; c++)
                line = line ch[r, c]
            print line
        }
        for (r = 0; r < rows; r++) {
            line = ""
            for (c = 0; c < cols; c++)
                line = line rv[r, c]
            print line
        }
    }' >"$KQ_SCREEN_DUMP.tmp" && mv "$KQ_SCREEN_DUMP.tmp" "$KQ_SCREEN_DUMP"
}

show_count() {
    printf '\033[5;1H\033[KRead %d last %s\033[6;10H' "$count" "$last" >/dev/tty
    dump
}

printf '\033[H\033[2J\033[1;1HSize %s\033[3;5H\033[7mREV\033[m plain\033[4;1H\351t\351\007' \
    "$size" >/dev/tty
show_count

: >"$hexfile"
while :; do
    byte=$(dd bs=1 count=1 </dev/tty 2>/dev/null | od -An -tx1 | tr -d ' \n')
    [ -n "$byte" ] || break
    printf '%s ' "$byte" >>"$hexfile"
    count=$((count + 1))
    last=$byte
    show_count
    [ "$byte" = 71 ] && break
done
exit "$status"
