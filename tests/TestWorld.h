#pragma once
// Everything a window test fakes, in one object that restores it all.

#include "FakeRuntime.h"
#include "controls/Accessibility.h"

// The fakes of a window test: those of the run-time layer, and whether a
// screen reader listens. Restores everything when it goes.
class TestWorld : public FakeRuntime {
public:
    // Whether the controls are told that an assistive technology listens.
    bool& screenReader = probe_.listening;

private:
    class Probe : public controls::Accessibility {
    public:
        Probe() { previous_ = Install(this); }
        ~Probe() override { Install(previous_); }
        bool listening = false;

    protected:
        bool IsActive() const override { return listening; }

    private:
        Accessibility* previous_ = nullptr;
    };
    Probe probe_;
};
