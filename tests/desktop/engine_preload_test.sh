#!/usr/bin/env bash
# When the playback engine is loaded: not while nobody touches the player, not when its window
# merely opens under a resting pointer and not when the pointer moves elsewhere on the desktop;
# as soon as the pointer enters the main window, before any press or key.
source "$KTQ_DESKTOP_LIB"

folder=$KTQ_TEMP

engine_loaded() { grep -q 'libmpv' "/proc/$KTQ_PLAYER_PID/maps"; }

pointer() { xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd ' '; }

# The window opens at 223,212 for 615 x 459 px: the pointer rests where its middle will be.
xdotool mousemove 530 440
sleep 0.3
start_player "$folder"
main=$(main_window)
sleep 2
read -r x y w h < <(geometry "$main")
read -r px py < <(pointer)
((px > x && px < x + w && py > y && py < y + h)) ||
    fail "the window ($w x $h at $x,$y) did not open under the pointer ($px,$py)"
! engine_loaded || fail "the engine was loaded while nobody touched the player"

# The pointer moves about outside the window.
for at in "5 5" "60 900" "1200 1000" "1270 20"; do
    read -r ax ay <<<"$at"
    ((ax < x || ax > x + w || ay < y || ay > y + h)) || fail "$ax,$ay is inside the window"
    xdotool mousemove "$ax" "$ay"
    sleep 0.3
done
sleep 1
! engine_loaded || fail "the engine was loaded when the pointer moved outside the window"

# The pointer enters the window: the engine loads, in the background, with no press or key.
xdotool mousemove $((x + 100)) $((y + 100))
wait_until 100 engine_loaded || fail "the engine was not loaded after the pointer entered the window"
kill -0 "$KTQ_PLAYER_PID" || fail "the player ended"
[[ $(window_title "$main") == Vorendal* ]] || fail "the window's title changed"
echo "engine preload: all checks passed"
