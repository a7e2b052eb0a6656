#pragma once
// The memo: a plain, editable multi-line text control that stays fast for
// millions of lines (a gap buffer with a line index underneath).

#include <QAccessible>
#include <Qsci/qsciscintillabase.h>

#include <string>

#include "generator/PasswordBatch.h"
#include <string_view>

class TMemo;

// The memo's lines. Changes made between BeginUpdate and EndUpdate reach the
// control in one call when the update ends; outside an update each change is
// applied at once.
class TMemoLines {
public:
    explicit TMemoLines(TMemo& memo) : memo_(memo) {}

    void BeginUpdate();
    void EndUpdate();
    // Removes all lines.
    void Clear();
    // Appends one line after the last (on an empty memo it becomes the first).
    void Add(std::string_view line);
    // Appends the password lines a writer produces. They go straight into the
    // control in large pieces, after whatever is pending, so a batch never
    // exists twice in memory.
    void AddLines(gen::PasswordLineWriter& writer);

    int Count() const;
    // All lines joined by '\n', as UTF-8.
    std::string Text() const;

private:
    void flush();

    TMemo& memo_;
    int updates_ = 0;
    bool clear_ = false;
    bool pendingAny_ = false; // distinguishes one empty added line from none
    std::string pending_;
};

class TMemo : public QsciScintillaBase {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    TMemoLines& Lines() { return lines_; }
    const TMemoLines& Lines() const { return lines_; }

    // Whether an assistive technology listens (tests may pretend one does).
    static inline bool (*AccessibilityActive)() = &QAccessible::isActive;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TMemoLines;
    void applyFont();
    void replaceText(const std::string& text);
    void appendText(std::string_view text);
    void appendLines(gen::PasswordLineWriter& writer);

    TMemoLines lines_{*this};
};
