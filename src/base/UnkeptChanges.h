#pragma once

#include <QObject>

#include <functional>

namespace cardora {

// The settings files of this process whose last write failed (a read-only
// folder, a full disk), and the stores that can write them again. A file's
// own next write may never come (a deck's prompt is saved once), so what it
// holds is written again, whole, as soon as a write of any settings file
// goes through again (the fault may have gone), and at the quit.
//
// NotKeptSpell keeps the count: every settings file has one, told of each
// write. The stores' owners add the writers. GUI thread only.
class UnkeptChanges {
public:
    // writeAgain writes everything the store holds that may not be on disk;
    // it is called only while some file's change is not kept. Ends with
    // context.
    static void addWriter(QObject* context, std::function<void()> writeAgain);
    // Files whose last write failed.
    static int count();
    // Writes again at once, when there is anything to write (the quit).
    static void writeAgain();

    // NotKeptSpell's part: a file starts or stops being one whose last write
    // failed, and a write went through.
    static void failingChanged(bool wasFailing, bool isFailing);
    static void writeSucceeded();
};

} // namespace cardora
