#include "bell.h"

#include <QBuffer>
#include <QByteArray>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

#include "bell_system.h"
#include "bell_tone.h"
#ifdef VX_HAVE_MULTIMEDIA
#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#endif

namespace vx {

#ifdef VX_HAVE_MULTIMEDIA
namespace {

// One sample of value v (-1..1) in the sample format, into out.
void AppendSample(QByteArray& out, QAudioFormat::SampleFormat format, double v) {
    switch (format) {
        case QAudioFormat::UInt8: {
            out.append(static_cast<char>(static_cast<uint8_t>(std::lround(127.5 + v * 127.0))));
            break;
        }
        case QAudioFormat::Int16: {
            const int16_t s = static_cast<int16_t>(std::lround(v * 32767.0));
            out.append(reinterpret_cast<const char*>(&s), sizeof s);
            break;
        }
        case QAudioFormat::Int32: {
            const int32_t s = static_cast<int32_t>(std::lround(v * 2147483647.0));
            out.append(reinterpret_cast<const char*>(&s), sizeof s);
            break;
        }
        case QAudioFormat::Float: {
            const float s = static_cast<float>(v);
            out.append(reinterpret_cast<const char*>(&s), sizeof s);
            break;
        }
        default: break;
    }
}

// The bell tone in the device's format, every channel the same; empty when
// the format is not one we can write.
QByteArray MakeTone(const QAudioFormat& format) {
    const int rate = format.sampleRate();
    const int channels = format.channelCount();
    if (rate <= 0 || channels <= 0 || format.bytesPerSample() == 0) return {};
    const BellToneShape shape{Bell::kToneHz, Bell::kToneMs};
    const int frames = BellToneFrames(shape, rate);
    QByteArray out;
    out.reserve(frames * format.bytesPerFrame());
    for (int i = 0; i < frames; ++i) {
        const double v = BellToneSample(shape, rate, i);
        for (int c = 0; c < channels; ++c) AppendSample(out, format.sampleFormat(), v);
    }
    return out;
}

QAudioFormat ToneFormat(const QAudioDevice& device) {
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return device.isFormatSupported(f) ? f : device.preferredFormat();
}

}  // namespace
#endif

Bell::Bell(QObject* parent, const int32_t& volume) : QObject(parent), volume_(volume) { setObjectName("Bell"); }

Bell::~Bell() = default;

void Bell::PostRing() {
    if (ringPosted_.exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            ringPosted_.store(false, std::memory_order_release);
            Ring();
        },
        Qt::QueuedConnection);
}

void Bell::Ring() {
    const int32_t volume = std::clamp(volume_, 0, 100);
    if (volume == 0) return;
#ifndef VX_HAVE_MULTIMEDIA
    if (SystemBellPlays()) return PlaySystemBell(BellToneWave({kToneHz, kToneMs}, 44100, volume));
#endif
    if (!EnsureSink()) return;
#ifdef VX_HAVE_MULTIMEDIA
    // Perceived loudness: the percentage is on the ear's scale.
    sink_->setVolume(QAudio::convertVolume(volume / 100.0, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale));
    if (sink_->state() != QAudio::StoppedState) sink_->stop();
    tone_->seek(0);
    sink_->start(tone_);
#endif
}

// The output is looked for at the first audible bell, not at start-up, and
// once none was found the bell stays silent for the run.
bool Bell::EnsureSink() {
    if (sink_) return true;
    if (noOutput_) return false;
#ifdef VX_HAVE_MULTIMEDIA
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    const QAudioFormat format = device.isNull() ? QAudioFormat() : ToneFormat(device);
    const QByteArray samples = format.isValid() ? MakeTone(format) : QByteArray();
    if (samples.isEmpty()) {
        noOutput_ = true;
        return false;
    }
    tone_ = new QBuffer(this);
    tone_->setData(samples);
    tone_->open(QIODevice::ReadOnly);
    sink_ = new QAudioSink(device, format, this);
    connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State s) {
        // The tone has played out (or the output failed): free the output.
        if (s == QAudio::IdleState) sink_->stop();
    });
    return true;
#else
    noOutput_ = true;
    return false;
#endif
}

std::function<void()> BellRinger(QObject* owner, const int32_t& volume) {
    // The owner outlives the bell thread (the window stops it before its
    // children go), so the pointer stays good for every call.
    Bell* bell = new Bell(owner, volume);
    return [bell] { bell->PostRing(); };
}

}  // namespace vx
