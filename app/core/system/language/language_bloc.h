#pragma once

#include "system/language/language_option.h"
#include "utils/bloc.h"

#include <functional>

class LanguageConfigurationService;

struct LanguageState {
    LanguageOption option = LanguageOption::english;
};

// The only language event: the user (or the saved preference) picked a language.
struct LanguageChanged {
    LanguageOption option;
};
using LanguageEvent = LanguageChanged;

// Holds the chosen interface language. On LanguageChanged it stores the code, then emits the
// new state; the root switches its locale on that state.
class LanguageBloc : public Bloc<LanguageEvent, LanguageState> {
    Q_OBJECT
public:
    // service: where the choice is stored; called on each event, it may answer none while the
    // services are not set up yet (the language then switches without being stored).
    using ServiceSource = std::function<LanguageConfigurationService *()>;
    explicit LanguageBloc(ServiceSource service, QObject *parent = nullptr);
    // Starts in `initial` rather than English (the language stored by an earlier run).
    LanguageBloc(ServiceSource service, LanguageOption initial, QObject *parent = nullptr);

protected:
    QCoro::Task<void> handle(LanguageEvent event) override;

private:
    ServiceSource m_service;
};
