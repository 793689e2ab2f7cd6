/*
 * Stores a picked language before announcing it, so the new state follows the write.
 */
#include "system/language/language_bloc.h"

#include "system/language/language_configuration_service.h"

LanguageBloc::LanguageBloc(ServiceSource service, QObject *parent)
    : LanguageBloc(std::move(service), LanguageOption::english, parent)
{
}

LanguageBloc::LanguageBloc(ServiceSource service, LanguageOption initial, QObject *parent)
    : Bloc(LanguageState{initial}, parent), m_service(std::move(service))
{
}

QCoro::Task<void> LanguageBloc::handle(LanguageEvent event)
{
    // Taken before the co_await, because the bloc can be destroyed while the write is suspended;
    // the check afterwards keeps emitState() off a dead object.
    auto alive = guard();
    if (auto *service = m_service ? m_service() : nullptr) {
        auto write = service->setLanguageCode(language_option::code(event.option));
        co_await std::move(write);
    }
    if (!alive)
        co_return;
    emitState(LanguageState{event.option});
}
