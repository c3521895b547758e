#pragma once
// The bell: a short tone for each bell the bell thread takes, at the
// terminal's bell volume. Without an audio output it stays silent.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

class QAudioSink;
class QBuffer;

namespace vx {

class Bell final : public QObject {
    Q_OBJECT
public:
    static constexpr int kToneMs = 100;
    static constexpr int kToneHz = 880;

    // volume is read on the GUI thread when a tone starts: 0..100, 0 silent.
    Bell(QObject* parent, const int32_t& volume);
    ~Bell() override;

    // Any thread: asks the GUI thread to ring. Rings that pile up while the
    // GUI thread is busy become one.
    void PostRing();

    // GUI thread: starts the tone, or starts it over if it is still playing.
    void Ring();

private:
    bool EnsureSink();

    const int32_t& volume_;
    std::atomic<bool> ringPosted_{false};
    bool noOutput_ = false;
    QAudioSink* sink_ = nullptr;
    QBuffer* tone_ = nullptr;
};

// The bell thread's ring callback: a Bell owned by owner (created here, on
// the GUI thread) that each call asks to ring.
std::function<void()> BellRinger(QObject* owner, const int32_t& volume);

}  // namespace vx
