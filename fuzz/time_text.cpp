// Time texts from outside: the time stamps of records and answers, and the stored time of day of
// the daily update. A UTC time written out reads back as the same instant.

#include "fuzz_target.h"

#include "services/refresh/auto_refresh_preferences_service.h"
#include "utils/timestamp.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<Timestamp> parsed = Timestamp::parse(text)) {
        const QString written = parsed->toIso8601();
        parsed->parts();
        parsed->toQDateTime();
        if (parsed->isUtc()) {
            const std::optional<Timestamp> again = Timestamp::parse(written);
            if (!again || !again->isUtc() || *again != *parsed) {
                std::abort();
            }
        }
    }

    const TimeOfDay time = AutoRefreshPreferencesService::parseTime(text);
    AutoRefreshPreferencesService::formatTime(time);
    return 0;
}
