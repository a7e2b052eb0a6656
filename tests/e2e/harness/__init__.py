"""Runs the real program in a private display and reads it from outside.

Each test gets its own Xvfb display with openbox as window manager, or its own
Weston or sway compositor; input on X is real X input through xdotool; the
window is read back through the accessibility tree (AT-SPI), so the test sees
what a screen reader would. The caller runs inside its own D-Bus session
with its own runtime folder (tests/e2e/private-session).

One module per job, each imported by the tests that use it:

    waits          waits on conditions, and the report of a wait that timed out
    server         what every private display server shares
    x11            the X display with openbox, and its startup notifications
    wayland        Weston (headless, and with a seat) and sway
    screen_reader  Orca with a speech server of its own
    program        the program under test, driven through AT-SPI; DisplayTest
    images         pixels and text widths, measured without the program
    oracle         the password lines computed from the generator's formula
    faults         a window manager's ping, and a stopped accessibility bus
    ctest          what a case needs of CTest, declared beside it
"""
