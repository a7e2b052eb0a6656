"""Pictures of every state of the real program under a private X server:
python3 screenshots.py <folder>. Each picture is a whole screen with the
window manager's frames, as a person sees it."""

import os
import subprocess
import sys
import time

from harness.program import Program
from harness.waits import wait_for
from harness.x11 import Display

BUSY = "處理中......"
BROKEN = os.environ.get("PWBATCH_BROKEN", "")


def answered(question):
    """The answer, or False while the program is too busy to give one."""
    try:
        return question()
    except Exception:  # the bridge times out while the program is busy
        return False


def shoot(display, folder, name):
    path = os.path.join(folder, name + ".png")
    display.screenshot(path)
    print(path)
    return path


def box_of(display, program, main):
    ids = display.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid)],
                      check=False).stdout.split()
    return [w for w in ids if w != main and display.caption(w) != "FIRE MONKEY  TEST"]


def failure_box(display, folder, name, text, paste=False):
    program = Program(display)
    main = program.window()
    if paste:
        subprocess.run(["xclip", "-selection", "clipboard"], input=text.encode(),
                       env=display.env, check=True)
        program.click("edt_nPswd")
        display.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+v")
        wait_for(lambda: len(program.text("edt_nPswd")) == len(text), timeout=60,
                 what="the paste")
    else:
        program.type_into("edt_nPswd", text)
    program.click("Button1")
    wait_for(lambda: box_of(display, program, main), timeout=60, what="the box")
    time.sleep(1.0)
    shoot(display, folder, name)
    program.kill()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    with Display() as display:
        program = Program(display)
        program.window()
        time.sleep(1.0)
        shoot(display, folder, "1-start")
        # Busy: between the two repaint points of a large batch.
        # The program answers no one between the repaint points, so the
        # picture is taken a moment after the first one, without asking.
        program.type_into("edt_nPswd", "2000000")
        program.click("Button1")
        time.sleep(0.9)
        shoot(display, folder, "2-busy")
        wait_for(lambda: answered(lambda: program.label("LBL_END") != BUSY), timeout=300,
                 what="the batch")
        program.type_into("edt_nPswd", "500")
        before = program.label("LBL_END")
        program.click("Button1")
        wait_for(lambda: answered(lambda: program.label("LBL_END") not in (before, BUSY)),
                 timeout=60, what="the run")
        time.sleep(1.0)
        shoot(display, folder, "3-after-run")
        program.kill()

        failure_box(display, folder, "4-box-conversion-failure", "abc")
        failure_box(display, folder, "5-box-refused-counts", "-2147483648")
        failure_box(display, folder, "6-box-megabyte-text", "7" * 1_000_000, paste=True)

        if BROKEN:
            broken = Program(display, exe=BROKEN)
            wait_for(lambda: display.windows("Application Error"), timeout=30,
                     what="the error box")
            time.sleep(1.0)
            shoot(display, folder, "7-startup-failure-box")
            broken.kill()

        scaled = Program(display, env=dict(display.env, QT_SCALE_FACTOR="2"))
        scaled.window()
        time.sleep(1.5)
        shoot(display, folder, "8-scale-factor-2")
        scaled.kill()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "screenshots")
