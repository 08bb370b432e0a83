// One run of measurements over the session's signals, for the module until the core's run object
// takes its place: every fetched spectrum goes to a taker as the session fetched it, on the
// device thread, until the taker has enough, a measurement fails, or the caller is interrupted.
#pragma once

#include "session/device_session.h"
#include "session/spectrum_listener.h"

#include <QString>

#include <cstdint>
#include <functional>

struct SessionRunEnd {
    enum class Kind { Done, Failed, Interrupted };
    Kind kind = Kind::Done;
    int32_t code = 0;          // the failed measurement's code
    QString message;           // a failed handler's message
    uint64_t withoutSpectrum = 0;   // measurements that delivered none
};

class SessionRun : public SpectrumListener {
public:
    // `take` returns false when it wants no more spectra.
    using Taker = std::function<bool(const FetchedSpectrum &)>;

    SessionRun(DeviceSession &session, std::function<bool()> cancelled);

    // Starts `count` measurements (-1: until the taker has enough) and waits for them. Throws
    // DeviceError when the start is refused. The session is stopped and its queue worked off
    // before this returns, so the next run sees none of this one's messages.
    SessionRunEnd run(int16_t count, const Taker &take);

    void spectrumFetched(const FetchedSpectrum &spectrum) override;

private:
    DeviceSession &m_session;
    std::function<bool()> m_cancelled;
    const Taker *m_take = nullptr;
    bool m_enough = false;
};
