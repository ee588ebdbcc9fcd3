#pragma once

#include "platform/Pasteboard.h"

#include <functional>

namespace cardora::test {

// An in-memory clipboard. Other applications are played by the test through
// setFromOutside and the onPause hook (called before each pause with its
// 1-based number).
class FakePasteboard final : public Pasteboard {
public:
    PasteboardContents current;
    qint64 changes = 0;
    int reads = 0;
    int pauses = 0;
    int sleepPerPauseMs = 0; // real time spent in each pause
    std::function<void(int pause)> onPause;

    std::optional<QString> string() override;
    void setString(const QString& text) override;
    PasteboardContents contents() override { return current; }
    void setContents(const PasteboardContents& contents) override;
    qint64 changeCount() override { return changes; }
    void pause(int ms) override;

    // Another application copies.
    void setFromOutside(const PasteboardContents& contents);
    void setTextFromOutside(const QString& text);
    static PasteboardContents textContents(const QString& text);
};

} // namespace cardora::test
