#pragma once

#include "base/UnkeptChanges.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace cardora {

// Replaces the file at path atomically with data, creating missing parent
// folders (0700). The file is readable by its owner only (0600): our files
// hold the user's e-mail, decks and sometimes the session. What is in the
// file's place and is not a file (see readWholeFile) is never replaced. On
// failure returns false and, if asked, the reason.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Creates the folder and its missing parents with mode 0700 (folders that
// exist are left as they are). False when it does not exist afterwards.
bool makePrivatePath(const QString& path);

// Why the entry at path must not be replaced by a file of ours (it is a
// folder, a FIFO, a socket, a device or a link to nothing, or a file is
// where one of its folders should be); empty when there is none or it is a
// file.
QString whyNotReplaceable(const QString& path);

// A whole file's bytes, told apart from a file that is not there and one
// that could not be opened or read (too many open files, an I/O error, no
// permission): only bytes read whole can prove a file corrupt. Anything
// else in the file's place (a folder, a FIFO, a socket, a device, a link to
// nothing) could not be read either: it is the user's, never set aside or
// written over; so is a file where one of the file's folders should be. A
// folder not there yet is missing, as on a first start. A FIFO never holds
// the read: it is opened without waiting and its type checked on that
// descriptor before a byte is read.
struct WholeFile {
    enum class Status { missing, read, couldNotRead };
    Status status = Status::missing;
    QByteArray bytes;
    QString error; // why it could not be read
};
WholeFile readWholeFile(const QString& path);

// Why a change the user made to a settings file is not kept this run: the
// file could not be read (it is left as it is), or writing it failed.
enum class ChangeNotKept { unreadable, unsaved };
// The first that holds for a file, or none: a change is kept.
inline std::optional<ChangeNotKept> whyChangeNotKept(bool readable, bool lastWriteFailed)
{
    if (!readable)
        return ChangeNotKept::unreadable;
    if (lastWriteFailed)
        return ChangeNotKept::unsaved;
    return std::nullopt;
}

// One settings file's account of changes not kept. A failed write starts a
// spell that the file's next write that succeeds ends: the file then holds
// every change made before it, so there is nothing left to tell. Each spell
// is told once. A file that could not be read is never written this run,
// so its spell lasts the run. UnkeptChanges counts the spells under way
// and, once any settings file is written again, has their stores write
// them again.
class NotKeptSpell {
public:
    NotKeptSpell() = default;
    NotKeptSpell(const NotKeptSpell& other)
        : m_told(other.m_told)
    {
        setFailed(other.m_lastWriteFailed);
    }
    NotKeptSpell& operator=(const NotKeptSpell& other)
    {
        setFailed(other.m_lastWriteFailed);
        m_told = other.m_told;
        return *this;
    }
    ~NotKeptSpell() { setFailed(false); }

    // After each write of the file that was attempted. True when it ends a
    // spell: a notice shown of it goes.
    bool wrote(bool succeeded)
    {
        const bool ended = succeeded && m_lastWriteFailed;
        setFailed(!succeeded);
        if (succeeded) {
            m_told = false;
            UnkeptChanges::writeSucceeded();
        }
        return ended;
    }
    bool lastWriteFailed() const { return m_lastWriteFailed; }
    // Asked right after a change the user made: why it is not kept, the
    // first time in this spell; nothing once told, or when it is kept.
    std::optional<ChangeNotKept> firstTelling(bool readable)
    {
        if (m_told)
            return std::nullopt;
        const std::optional<ChangeNotKept> why = whyChangeNotKept(readable, m_lastWriteFailed);
        m_told = why.has_value();
        return why;
    }

private:
    void setFailed(bool failed)
    {
        UnkeptChanges::failingChanged(m_lastWriteFailed, failed);
        m_lastWriteFailed = failed;
    }

    bool m_lastWriteFailed = false;
    bool m_told = false;
};

// Moves a file that was read whole and does not parse out of the way ("<name>.corrupt-<UTC
// timestamp>") so that defaults written later never replace the user's data.
// Logs a line. Returns the new path, or an empty string if nothing was moved.
QString setAsideCorruptFile(const QString& path);

// As readWholeFile; `lackedDescriptors` says whether it could not be read
// only because this process or the system was at its limit of open files,
// the spare descriptor's room taken too. That passes: it is no fault of
// the file's, which is read again at its next access.
WholeFile readWholeFile(const QString& path, bool* lackedDescriptors);

} // namespace cardora
