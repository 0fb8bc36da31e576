#!/usr/bin/env bash
# The check boxes' captions as a user sees them: "Continue List" and "Repeat Track" end inside
# their 89 px boxes, so the last columns of each box show only its background, no cut-off letter.
source "$KTQ_DESKTOP_LIB"

folder=$KTQ_TEMP

# colours_in WIDTHxHEIGHT+LEFT+TOP: how many colours that part of the window's picture has.
colours_in() {
    convert "$KTQ_ARTIFACTS/window.png" -crop "$1" +repage -format '%k' info:
}

start_player "$folder"
window=$(main_window)
# The picture is judged once both boxes show their captions (many colours: box, letters, edges).
for _ in $(seq 50); do
    import -window "$window" "$KTQ_ARTIFACTS/window.png"
    (($(colours_in 89x32+248+56) > 8)) && break
    sleep 0.2
done
(($(colours_in 89x32+248+56) > 8)) || fail "the check boxes were not drawn"

# caption_fits NAME LEFT TOP: the box at LEFT, TOP (89 x 17 px; 16 rows, the next box covers the
# 17th) has its three rightmost columns of one colour.
cut=()
caption_fits() {
    local name=$1 left=$2 top=$3 colours
    colours=$(colours_in "3x16+$((left + 86))+$top")
    [[ $colours == 1 ]] || cut+=("\"$name\" ($colours colours at its right edge)")
}
caption_fits "Continue List" 248 56
caption_fits "Repeat Track" 248 72
((${#cut[@]} == 0)) || fail "cut off at the box's right edge: ${cut[*]}"
echo "both captions end inside their boxes"
