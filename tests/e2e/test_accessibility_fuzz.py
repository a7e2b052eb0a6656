"""A fuzz of what the window answers an assistive technology, from outside.

Random and boundary questions go through AT-SPI to every object of the
program's accessibility tree, after runs of different sizes and with the
message box open: every offset
from -2 to the count + 1, ranges backwards and past the end, every boundary
type, every selection index, points inside and outside. An error answer is
allowed; the program must stay alive and answer correctly afterwards, and the
tree must stay as small as at start. An edit box holding a pasted megabyte
is asked the same, and the window must answer its window manager at once
after. The seed is printed, and can be given
back in PWBATCH_FUZZ_SEED to repeat a run.
"""

import os
import random
import sys
import time
import unittest

import pyatspi
from gi.repository import GLib

from harness.ctest import needs
from harness.faults import WindowPing
from harness.oracle import letters, password_lines
from harness.program import DisplayTest, STAMP, TITLE
from harness.waits import wait_for

NEEDS = needs(labels=("e2e", "accessibility", "fuzz"))

BOUNDARIES = [pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START,
              pyatspi.TEXT_BOUNDARY_WORD_END, pyatspi.TEXT_BOUNDARY_SENTENCE_START,
              pyatspi.TEXT_BOUNDARY_SENTENCE_END, pyatspi.TEXT_BOUNDARY_LINE_START,
              pyatspi.TEXT_BOUNDARY_LINE_END]
COORDS = [pyatspi.DESKTOP_COORDS, pyatspi.WINDOW_COORDS]
# Random questions per text object and run, besides the boundary ones.
RANDOM_QUESTIONS = 150


def answer(call, *args):
    """Asks; an error answer is an answer, a question asked wrongly is the
    test's fault and fails it. The client library turns some refusals, such
    as a question left without reply, into an AttributeError on the None it
    got back; any other AttributeError (a misspelt method, say) is raised."""
    try:
        return call(*args)
    except (GLib.GError, NotImplementedError, LookupError, RuntimeError):
        return None
    except AttributeError as error:
        if error.obj is None:
            return None
        raise


def tree(node):
    nodes = [node]
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            nodes.extend(tree(child))
    return nodes


class AccessibilityFuzzTest(DisplayTest):
    def seed(self):
        seed = int(os.environ.get("PWBATCH_FUZZ_SEED", time.time_ns() % (1 << 32)))
        print("accessibility fuzz seed %d (PWBATCH_FUZZ_SEED)" % seed, file=sys.stderr)
        return random.Random(seed)

    def ask_text(self, text, rng, questions):
        count = text.characterCount
        offsets = [-2, -1, 0, 1, count - 1, count, count + 1, count + 1000]
        offsets += [rng.randint(-3, count + 3) for _ in range(questions)]
        for offset in offsets:
            boundary = rng.choice(BOUNDARIES)
            answer(text.getTextAtOffset, offset, boundary)
            answer(text.getTextBeforeOffset, offset, rng.choice(BOUNDARIES))
            answer(text.getTextAfterOffset, offset, rng.choice(BOUNDARIES))
            answer(text.getCharacterAtOffset, offset)
            answer(text.getCharacterExtents, offset, rng.choice(COORDS))
            answer(text.getAttributeRun, offset, rng.choice([True, False]))
            answer(text.getAttributes, offset)
            end = rng.choice([offset - 3, offset, offset + 1, offset + rng.randint(0, 50), count + 2,
                              -1])
            answer(text.getText, offset, end)
            answer(text.getRangeExtents, offset, end, rng.choice(COORDS))
        for boundary in BOUNDARIES:
            for offset in (-1, 0, count - 1, count, count + 1):
                answer(text.getTextAtOffset, offset, boundary)
        answer(text.getText, 0, -1)
        answer(text.getText, count, 0)
        answer(text.getRangeExtents, 0, -1, pyatspi.DESKTOP_COORDS)
        answer(text.getDefaultAttributes)
        answer(text.getBoundedRanges, 0, 0, 500, 500, 0, 0, 0)
        for index in (-1, 0, 1, 2):
            answer(text.getSelection, index)
        for _ in range(10):
            answer(text.getOffsetAtPoint, rng.randint(-100, 1500), rng.randint(-100, 1000),
                   rng.choice(COORDS))

    def ask_component(self, node, rng):
        component = answer(node.queryComponent)
        if component is None:
            return
        for coords in COORDS:
            extents = answer(component.getExtents, coords)
            answer(component.getPosition, coords)
            answer(component.getSize)
            if extents is not None:
                inside = (extents.x + extents.width // 2, extents.y + extents.height // 2)
                for x, y in (inside, (-5, -5), (extents.x + extents.width + 3, extents.y)):
                    answer(component.contains, x, y, coords)
                    answer(component.getAccessibleAtPoint, x, y, coords)
        answer(component.getLayer)
        answer(component.getMDIZOrder)
        answer(component.getAlpha)

    def ask(self, node, rng, questions=RANDOM_QUESTIONS):
        answer(lambda: node.name)
        answer(lambda: node.description)
        answer(node.getRole)
        answer(node.getState)
        answer(node.getRelationSet)
        answer(node.getAttributes)
        answer(node.getIndexInParent)
        for index in (-1, node.childCount, node.childCount + 1):
            answer(node.getChildAtIndex, index)
        self.ask_component(node, rng)
        action = answer(node.queryAction)
        if action is not None:
            for index in (-1, action.nActions, action.nActions + 5):
                answer(action.getName, index)
                answer(action.getDescription, index)
                answer(action.getKeyBinding, index)
                answer(action.doAction, index)
        value = answer(node.queryValue)
        if value is not None:
            answer(lambda: (value.currentValue, value.minimumValue, value.maximumValue))
        text = answer(node.queryText)
        if text is not None:
            self.ask_text(text, rng, questions)
            # Selections and the caret, moved and put back.
            count = text.characterCount
            for _ in range(5):
                answer(text.setSelection, rng.randint(-1, 2), rng.randint(-3, count + 3),
                       rng.randint(-3, count + 3))
                answer(text.addSelection, rng.randint(-3, count + 3), rng.randint(-3, count + 3))
                answer(text.removeSelection, rng.randint(-1, 2))
                answer(text.setCaretOffset, rng.randint(-3, count + 3))
            answer(text.removeSelection, 0)
            answer(text.setCaretOffset, 0)

    def test_random_and_boundary_questions_leave_the_program_answering(self):
        rng = self.seed()
        program = self.start()
        program.type_into("edt_nChr", "20")
        program.click("chkbox_PSWD")
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        at_start = len(tree(program.app()))
        drawn = 0
        for passwords in (40, 2000, 200_000):
            program.type_into("edt_nPswd", str(passwords))
            program.click("Button1")
            wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the end timestamp")
            # The same few nodes as at start, whatever the batch.
            nodes = tree(program.app())
            self.assertEqual(len(nodes), at_start)
            self.assertLess(at_start, 60)
            for node in nodes:
                self.ask(node, rng)
                self.assertIsNone(program.proc.poll(), "the program ended")
            # Still alive, and still answering what it holds.
            expected = "\n".join(password_lines(letters(0, passwords * 20, drawn), passwords, 20))
            drawn += passwords * 20
            memo = program.control("Memo1").queryText()
            self.assertEqual(memo.characterCount, len(expected))
            for _ in range(20):
                offset = rng.randint(0, len(expected) - 1)
                line, start, end = memo.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
                first = expected.rfind("\n", 0, offset) + 1
                last = expected.find("\n", offset)
                last = len(expected) if last < 0 else last + 1
                self.assertEqual((line, start, end), (expected[first:last], first, last))
            self.assertEqual(program.text("edt_nPswd"), str(passwords))

        # An edit box holding a pasted megabyte: each question is measured
        # near the offset, so the window keeps answering. (Fewer random
        # questions: a sixth of them read the whole megabyte back.)
        pasted = "7" * 1_000_000
        program.paste_into("edt_nPswd", pasted)
        edit = program.control("edt_nPswd")
        asked = time.monotonic()
        self.ask(edit, rng, RANDOM_QUESTIONS // 3)
        print("the megabyte edit box answered in %.1f s" % (time.monotonic() - asked),
              file=sys.stderr)
        self.assertIsNone(program.proc.poll(), "the program ended")
        ping = WindowPing(self.display, program.window())
        self.addCleanup(ping.close)
        self.assertIsNotNone(ping.ping(timeout=10), "the window did not answer its ping")
        self.assertEqual(program.text("edt_nPswd"), pasted)
        program.type_into("edt_nPswd", "40")

        # The message box too, while it is open.
        program.type_into("edt_nPswd", "12a ")
        program.click("Button1")
        wait_for(program.dialog_text, what="the message box")
        app = program.app()
        boxes = [app.getChildAtIndex(i) for i in range(app.childCount)]
        boxes = [box for box in boxes if box is not None and box.name != TITLE]
        self.assertTrue(boxes)
        for box in boxes:
            for node in tree(box):
                self.ask(node, rng)
                self.assertIsNone(program.proc.poll(), "the program ended")
        program.key("Return")
        wait_for(lambda: program.dialog_text() is None, what="the box to close")
        self.assertEqual(len(tree(program.app())), at_start)


class AnswerTest(unittest.TestCase):
    """What the fuzz counts as the program's refusal, and what as its own
    fault."""

    @needs(lock=None)
    def test_refusals_are_answers_and_wrong_questions_fail(self):
        class Reply:
            content = "x"

        def unanswered():
            # What the client library does with a reply it did not get.
            return None.content

        def refused():
            raise GLib.GError("refused")

        refusals = [("a refusal on the bus", refused, None),
                    ("a question left without reply", unanswered, None),
                    ("an answer", lambda: Reply().content, "x")]
        for what, call, expected in refusals:
            with self.subTest(what):
                self.assertEqual(answer(call), expected)
        wrong = [("a misspelt method", lambda: Reply().contnet),
                 ("a method of another interface", lambda: Reply().getText(0, 1))]
        for what, call in wrong:
            with self.subTest(what), self.assertRaises(AttributeError):
                answer(call)


if __name__ == "__main__":
    unittest.main()
