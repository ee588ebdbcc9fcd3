#pragma once

#include "platform/Pasteboard.h"

namespace cardora::test {

// An in-memory clipboard. Other applications are played by the test through
// setFromOutside.
class FakePasteboard final : public Pasteboard {
public:
    PasteboardContents current;
    qint64 changes = 0;
    int reads = 0;
    // The owner is stopped: every read ends with nothing, as at its time-out.
    bool ownerStalled = false;

    QCoro::Task<std::optional<QString>> string() override;
    void setString(const QString& text) override;
    QCoro::Task<std::optional<PasteboardContents>> contents() override;
    void setContents(const PasteboardContents& contents) override;
    qint64 changeCount() override { return changes; }

    // Another application copies.
    void setFromOutside(const PasteboardContents& contents);
    void setTextFromOutside(const QString& text);
    static PasteboardContents textContents(const QString& text);
};

} // namespace cardora::test
