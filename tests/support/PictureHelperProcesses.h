#pragma once

#include "platform/IsolatedPictureReader.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace cardora::test {

// The processor seconds each live picture helper of that process has spent
// (one or two started ahead wait, having spent only their start).
QList<double> pictureHelpersOf(qint64 parentPid);

// Whether one of this process's picture helpers has spent a second: one at
// work on a picture, far past what one started ahead spends.
bool aPictureHelperIsAtWork();
// Its number, or 0.
qint64 pictureHelperAtWork();
// The processor seconds that helper has spent, or nothing once it is gone.
std::optional<double> pictureHelperSeconds(qint64 pid);

// This process's picture helpers that have shut themselves in (their
// system-call filter is on): those started ahead are then ready.
int pictureHelpersShutIn(qint64 parentPid);

// No user namespace for this process and what it starts, for good, as on
// a system that forbids them: an unshare with CLONE_NEWUSER is refused.
bool refuseUserNamespaces();

// What a pipe or file gives from where it stands to its end.
QByteArray readToTheEnd(int fd);

// The helper's own limits, with a wall clock a loaded machine meets.
inline IsolatedPictureReader::Limits loadedMachineLimits()
{
    IsolatedPictureReader::Limits limits;
    limits.wallMilliseconds = 120'000;
    return limits;
}

} // namespace cardora::test
