#pragma once
// How much one answer to an assistive technology may cost, the same for every
// text control: no answer carries more than MaxTextCharacters characters, a
// word or sentence is looked for at most WordReach characters to either side
// of the offset, and of one unbroken run of rectangle questions the first
// MaxRectRun are answered. The toolkit's bridge measures a range by asking
// for the rectangle of each of its characters in turn, all while the program
// waits; the rest of such a run gets an empty rectangle, which leaves the
// range's extents those of its first MaxRectRun characters.

namespace accessibility {

struct TextAnswerBounds {
    static constexpr int MaxTextCharacters = 1 << 20;
    static constexpr int WordReach = 4096;
    static constexpr int MaxRectRun = 1 << 16;
};

// How often the event loop has woken up: questions asked between two wakes
// come from one request of an assistive technology.
unsigned RequestWakes();

// Counts one control's run of rectangle questions for consecutive offsets
// asked within one request.
class RectRun {
public:
    // Whether the rectangle of offset is past the first MaxRectRun of its run.
    bool Past(int offset);

private:
    int lastOffset_ = -2;
    int run_ = 0;
    unsigned wake_ = 0;
};

} // namespace accessibility
