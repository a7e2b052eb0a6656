#pragma once
// Whether an assistive technology listens to the program: controls skip the
// notifications no one would hear.

namespace controls {

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // What the installed probe says; the toolkit's own answer by default.
    static bool Active();

protected:
    virtual bool IsActive() const = 0;
    // For a stand-in, such as a test's: installs probe (not owned) and
    // returns the one it replaces; nullptr goes back to the toolkit's answer.
    static Accessibility* Install(Accessibility* probe);
};

} // namespace controls
