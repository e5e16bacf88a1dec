#!/bin/sh
# No length given and the body comes in pieces: the server sends it in chunks.
printf 'Content-Type: text/plain\r\n\r\n'
for part in 1 2 3; do
    printf 'part %s\n' "$part"
    sleep 0.05
done
