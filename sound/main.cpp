// cardora-audio: plays one sound file to its end and says how it went.
// Started by the tray app for every playback (src/platform/AudioEngine), so
// that the media libraries, the threads they make and the decoders of
// downloaded sounds live here: a thread the system refuses them, or a file
// that crashes a decoder, ends this process and costs that one sound.
//
//   cardora-audio --parent PID FILE
//
// Standard output gets one line: "finished", or "failed " and the player's
// reason. The exit code says the rest (soundHelperExit in AudioEngine.h).
// It ends with the tray app (or the process --parent names).
#include "platform/AudioEngine.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QUrl>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace cardora;

namespace {

// The player's answer is written: nothing of the process is worth tearing
// down (the media library's teardown has threads of its own to wait for).
[[noreturn]] void leave(const QByteArray& line, int code)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::_Exit(code);
}

// GLib aborts the process when a thread it asks for is refused, and the
// media library makes its threads as it goes. They are asked for here
// first, all at once: a user at their limit of tasks hears why, and the
// library starts only where its threads had room a moment ago.
bool roomForThreads()
{
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
    } gate;
    const auto wait = [](void* argument) -> void* {
        auto* g = static_cast<Gate*>(argument);
        std::unique_lock<std::mutex> locked(g->lock);
        g->opened.wait(locked, [g] { return g->open; });
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    std::array<pthread_t, soundHelperThreads> threads{};
    int made = 0;
    bool refused = false;
    for (pthread_t& thread : threads) {
        const int error = pthread_create(&thread, &attributes, wait, &gate);
        if (error != 0) {
            refused = error == EAGAIN;
            break;
        }
        ++made;
    }
    pthread_attr_destroy(&attributes);
    {
        std::lock_guard<std::mutex> locked(gate.lock);
        gate.open = true;
    }
    gate.opened.notify_all();
    for (int i = 0; i < made; ++i)
        pthread_join(threads[size_t(i)], nullptr);
    return !refused;
}

} // namespace

int main(int argc, char* argv[])
{
    // Ends with the thread of the tray app that started it; one whose
    // parent died before it asked sees that it is no longer that one's.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 4 || std::strcmp(argv[1], "--parent") != 0)
        return soundHelperExit::badRequest;
    if (::getppid() != pid_t(std::atoll(argv[2])))
        return soundHelperExit::parentGone;
    if (!roomForThreads())
        return soundHelperExit::noRoomForThreads;

    // Sound needs no display: the core application runs the player.
    QCoreApplication application(argc, argv);
    QAudioOutput output;
    QMediaPlayer player;
    player.setAudioOutput(&output);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player, [](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            leave("finished", soundHelperExit::played);
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player,
                     [](QMediaPlayer::Error error, const QString& text) {
                         if (error == QMediaPlayer::NoError)
                             return;
                         // One line: the reason is the player's words.
                         QString reason = text.isEmpty() ? QStringLiteral("error %1").arg(int(error)) : text;
                         reason.replace(u'\n', u' ');
                         leave("failed " + reason.toUtf8(), soundHelperExit::failed);
                     });
    player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[3])));
    player.play();
    return application.exec();
}
