#include "utils/uuid_v7.h"

#include "utils/time_source.h"

#include <QRandomGenerator>
#include <array>

namespace {

struct OrderState {
    std::int64_t lastMillis = -1;
    std::uint32_t counter = 0; // 12 bits
};

OrderState &orderState()
{
    static OrderState state;
    return state;
}

constexpr std::uint32_t kCounterMax = 0xFFF;

} // namespace

QString newUuidV7At(std::int64_t unixMillis)
{
    OrderState &state = orderState();
    QRandomGenerator *random = QRandomGenerator::system();

    std::int64_t millis = unixMillis < 0 ? 0 : unixMillis;
    if (millis <= state.lastMillis) {
        // Same millisecond, or the clock went back: stay on the last time and count up; when the
        // counter is used up, borrow the next millisecond.
        millis = state.lastMillis;
        if (state.counter >= kCounterMax) {
            ++millis;
            state.counter = random->bounded(0x800u);
        } else {
            ++state.counter;
        }
    } else {
        // A fresh millisecond starts the counter at a random value in its lower half, so that
        // there is room to count up.
        state.counter = random->bounded(0x800u);
    }
    state.lastMillis = millis;

    std::array<unsigned char, 16> bytes{};
    const auto ms = static_cast<std::uint64_t>(millis) & 0xFFFFFFFFFFFFULL;
    for (int i = 0; i < 6; ++i) {
        bytes[i] = static_cast<unsigned char>(ms >> (8 * (5 - i)));
    }
    bytes[6] = static_cast<unsigned char>(0x70 | ((state.counter >> 8) & 0x0F));
    bytes[7] = static_cast<unsigned char>(state.counter & 0xFF);
    const quint64 tail = random->generate64();
    for (int i = 8; i < 16; ++i) {
        bytes[i] = static_cast<unsigned char>(tail >> (8 * (15 - i)));
    }
    bytes[8] = static_cast<unsigned char>(0x80 | (bytes[8] & 0x3F));

    static const char hex[] = "0123456789abcdef";
    QString text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += QLatin1Char('-');
        }
        text += QLatin1Char(hex[bytes[i] >> 4]);
        text += QLatin1Char(hex[bytes[i] & 0x0F]);
    }
    return text;
}

QString newUuidV7()
{
    return newUuidV7At(TimeSource::instance().wallMicros() / 1000);
}
