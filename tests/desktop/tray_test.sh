#!/usr/bin/env bash
# The player's icon in a real tray host (trayer, XEmbed), used as a user uses it: minimising hides
# the window; a click or a double click on the icon brings it back; the icon acts when a button is
# released over it, not at the press, and a press dragged off it does nothing; a right click opens
# the tray menu at the pointer, whose "&Restore" brings the window back, whose dismissal leaves it hidden
# and whose "&Exit" ends the program and takes the icon away; closing the window from its frame
# takes the icon away too; moving the pointer over the window opens no menu. Without a tray host
# the player runs all the same and minimising still hides its window.
source "$KTQ_DESKTOP_LIB"

folder=$KTQ_TEMP
own_pids=() # an X server and a window manager of this test's own, for the desktop without tray
tray_test_exit() {
    local status=$?
    local p
    for ((i = ${#own_pids[@]} - 1; i >= 0; i--)); do
        p=${own_pids[$i]}
        kill -TERM "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    (exit "$status")
    ktq_on_exit
}
trap tray_test_exit EXIT

mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
unmapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsUnMapped'; }
player_gone() { ! kill -0 "$KTQ_PLAYER_PID" 2>/dev/null; }

# The player's main window: its visible top-level window titled "Vorendal..." that is not its icon.
player_window() {
    local w x y width height
    for _ in $(seq 150); do
        for w in $(xdotool search --onlyvisible --pid "$KTQ_PLAYER_PID" 2>/dev/null || true); do
            [[ $(window_title "$w") == Vorendal* ]] || continue
            read -r x y width height < <(geometry "$w")
            ((width > 100)) && echo "$w" && return 0
        done
        sleep 0.1
    done
    fail "the player showed no window"
}

# The player's icon: its window embedded in the tray host's panel; nothing when there is none.
tray_icon() {
    local embedded w
    embedded=$(xwininfo -tree -id "$KTQ_TRAY_WINDOW" | awk '/^ *0x/ {print $1}')
    for w in $(xdotool search --pid "$KTQ_PLAYER_PID" 2>/dev/null || true); do
        if grep -qix "$(printf '0x%x' "$w")" <<<"$embedded"; then
            echo "$w"
            return 0
        fi
    done
}
icon_shown() { [[ -n $(tray_icon) ]]; }
icon_gone() { [[ -z $(tray_icon) ]]; }

# The popup menu: a shown window of the player's that is neither its main window nor its icon.
popup_menu() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$KTQ_PLAYER_PID" 2>/dev/null || true); do
        [[ $w == "$main" || $w == "$icon" ]] && continue
        echo "$w"
        return 0
    done
}
menu_shown() { [[ -n $(popup_menu) ]]; }
menu_gone() { [[ -z $(popup_menu) ]]; }

# click_icon BUTTON [REPEAT]: a click (or REPEAT clicks, a double click for 2) on the icon's middle.
click_icon() {
    local x y w h
    read -r x y w h < <(geometry "$icon")
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    sleep 0.2
    xdotool click --repeat "${2:-1}" --delay 80 "$1"
}

# A hidden window is withdrawn: unmapped, and without WM_STATE, where a window that is merely
# minimised (iconic) keeps its WM_STATE and its place in the window manager's lists.
withdrawn() { unmapped "$1" && ! xprop -id "$1" WM_STATE | grep -q 'window state'; }

minimise() {
    xdotool windowminimize "$main"
    wait_until 50 withdrawn "$main" || fail "minimising did not hide the window"
    sleep 0.3
    withdrawn "$main" || fail "the minimised window came back by itself"
    kill -0 "$KTQ_PLAYER_PID" || fail "the player ended when minimised"
}

active_window() { xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}'; }
in_front() { [[ $(($(active_window))) == "$main" ]]; }

# open_menu: a right click on the icon; the menu opens where the pointer is (kept on the screen
# and off the tray's panel, so beside the pointer rather than under it).
open_menu() {
    click_icon 3
    wait_until 30 menu_shown || fail "a right click on the icon opened no menu"
    menu=$(popup_menu)
    local px py mx my mw mh
    eval "$(xdotool getmouselocation --shell | sed -n 's/^X=/px=/p; s/^Y=/py=/p')"
    read -r mx my mw mh < <(geometry "$menu")
    local dx=0 dy=0
    ((px < mx)) && dx=$((mx - px))
    ((px > mx + mw)) && dx=$((px - mx - mw))
    ((py < my)) && dy=$((my - py))
    ((py > my + mh)) && dy=$((py - my - mh))
    ((dx <= 32 && dy <= 32)) ||
        fail "the menu ($mw x $mh at $mx,$my) is not at the pointer ($px,$py)"
}

# choose_item INDEX: clicks the INDEX-th (0, 1) of the menu's two items.
choose_item() {
    local mx my mw mh
    read -r mx my mw mh < <(geometry "$menu")
    xdotool mousemove $((mx + mw / 2)) $((my + mh * (2 * $1 + 1) / 4))
    sleep 0.2
    xdotool click 1
}

# ---- With a tray host -------------------------------------------------------------------------

start_player "$folder"
main=$(player_window)
wait_until 100 icon_shown || fail "no icon of the player in the tray"
icon=$(tray_icon)
mapped "$main" || fail "the window is not shown at start"

# A left click on the icon, then a double click.
for clicks in 1 2; do
    minimise
    click_icon 1 "$clicks"
    wait_until 30 mapped "$main" || fail "$clicks click(s) on the icon did not restore the window"
    wait_until 30 in_front || fail "the restored window is not in front (active: $(active_window))"
    xprop -id "$main" WM_STATE | grep -q 'window state: Normal' ||
        fail "the restored window is not in the normal state"
done

# Pressed and released separately: nothing at the press, the action at the release.
icon_middle() {
    local x y w h
    read -r x y w h < <(geometry "$icon")
    echo $((x + w / 2)) $((y + h / 2))
}
read -r cx cy < <(icon_middle)
# Off the icon and off the tray's panel: towards the middle of the screen.
offy=$((cy < 512 ? cy + 200 : cy - 200))

minimise
xdotool mousemove "$cx" "$cy"
sleep 0.2
xdotool mousedown 1
sleep 1
withdrawn "$main" || fail "pressing the left button on the icon restored the window"
xdotool mouseup 1
wait_until 30 mapped "$main" || fail "releasing the left button on the icon did not restore it"

minimise
xdotool mousemove "$cx" "$cy"
sleep 0.2
xdotool mousedown 3
sleep 1
menu_gone || fail "pressing the right button on the icon opened the menu"
withdrawn "$main" || fail "pressing the right button on the icon showed the window"
xdotool mouseup 3
wait_until 30 menu_shown || fail "releasing the right button on the icon opened no menu"
menu=$(popup_menu)
xdotool key Escape
wait_until 30 menu_gone || fail "Escape did not close the menu"

# A press on the icon that leaves it before the release is no click, for either button.
for button in 1 3; do
    xdotool mousemove "$cx" "$cy"
    sleep 0.2
    xdotool mousedown "$button"
    sleep 0.2
    xdotool mousemove "$cx" "$offy"
    sleep 0.2
    xdotool mouseup "$button"
    sleep 1
    withdrawn "$main" || fail "button $button pressed on the icon and released off it showed the window"
    menu_gone || fail "button $button pressed on the icon and released off it opened the menu"
done
click_icon 1
wait_until 30 mapped "$main" || fail "a click on the icon did not restore the window"

# A right click while hidden opens the menu; dismissing it leaves everything as it was.
minimise
open_menu
screenshot tray-menu
xdotool key Escape
wait_until 30 menu_gone || fail "Escape did not close the menu"
sleep 0.5
withdrawn "$main" || fail "dismissing the menu showed the window"
icon_shown || fail "dismissing the menu took the icon away"

# "&Restore" brings the window back.
open_menu
choose_item 0
wait_until 30 mapped "$main" || fail "\"&Restore\" did not restore the window"
wait_until 30 menu_gone || fail "the menu stayed open after \"&Restore\""

# Moving the pointer over the bare strip above the player, at 514, 515 and 517 px and between
# them, is no message from the icon: no menu opens and the window stays as it is.
before=$(geometry "$main")
for x in 512 513 514 515 516 517 518 517 515 514; do
    xdotool mousemove --window "$main" "$x" 40
    sleep 0.05
done
sleep 0.5
menu_gone || fail "moving the pointer over the window opened the tray menu"
mapped "$main" && [[ $(geometry "$main") == "$before" ]] ||
    fail "moving the pointer over the window changed it"
# Neither does merely passing over the icon.
read -r ix iy iw ih < <(geometry "$icon")
xdotool mousemove $((ix + 2)) $((iy + ih / 2)) mousemove $((ix + iw - 2)) $((iy + ih / 2))
sleep 0.5
menu_gone || fail "passing over the icon opened the menu"
mapped "$main" || fail "passing over the icon hid the window"

# "&Exit" ends the program and takes the icon away.
minimise
open_menu
choose_item 1
wait_until 50 player_gone || fail "\"&Exit\" did not end the player"
wait "$KTQ_PLAYER_PID" && code=0 || code=$?
((code == 0)) || fail "the player ended with status $code after \"&Exit\""
KTQ_PLAYER_PID=
icon_gone_now=$(xwininfo -tree -id "$KTQ_TRAY_WINDOW" | grep -c 'Vorendal' || true)
((icon_gone_now == 0)) || fail "the icon stayed in the tray after \"&Exit\""

# Closing the window from its frame (the window manager's close: Alt+F4) takes the icon away too.
start_player "$folder"
main=$(player_window)
wait_until 100 icon_shown || fail "no icon of the second player in the tray"
icon=$(tray_icon)
xdotool windowactivate --sync "$main"
xdotool key --clearmodifiers alt+F4
wait_until 50 player_gone || fail "closing the window did not end the player"
KTQ_PLAYER_PID=
((0 == $(xwininfo -tree -id "$KTQ_TRAY_WINDOW" | grep -c 'Vorendal' || true))) ||
    fail "the icon stayed in the tray after the window was closed"

# ---- Without a tray host ----------------------------------------------------------------------

displayfile=$folder/display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$displayfile" </dev/null \
    >"$KTQ_ARTIFACTS/xvfb-notray.log" 2>&1 &
own_pids+=($!)
wait_until 100 test -s "$displayfile" || fail "the second X server did not start"
export DISPLAY=:$(tr -d '[:space:]' <"$displayfile")
openbox --sm-disable </dev/null >"$KTQ_ARTIFACTS/openbox-notray.log" 2>&1 &
own_pids+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 100 wm_ready || fail "openbox did not take the second display"
sleep 0.3

start_player "$folder"
main=$(player_window)
icon=
sleep 1
kill -0 "$KTQ_PLAYER_PID" || fail "without a tray the player ended"
[[ -z $(popup_menu) ]] || fail "without a tray the player showed another window (a message?)"
minimise
[[ -z $(popup_menu) ]] || fail "minimising without a tray showed another window"
stop_player
echo "tray: all checks passed"
