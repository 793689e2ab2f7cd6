/*
 * Builds the card that asks the user to check their mail, and mirrors the bloc's state on it. The
 * bloc does the polling and sending; this widget adds a resend event on a click and reacts to what
 * comes back by swapping the button for a spinner, showing a message, or leaving for the splash
 * route. Texts bound to a key through AuthScreenKit::translated need no further care here, while
 * the button and the back link are retranslated by hand.
 */
#include "routes/verify_email/verify_email_route.h"

#include "app_router.h"
#include "resources/widgets/auth/auth_card.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/spinner.h"
#include "routes/auth_screen_kit.h"
#include "routes/verify_email/verify_email_bloc.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

VerifyEmailRoute::VerifyEmailRoute(VerifyEmailBloc *bloc, QWidget *parent) : QWidget(parent), m_bloc(bloc)
{
    setObjectName(QStringLiteral("VerifyEmailRoute"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    constexpr int kEnvelope = 48;
    auto *envelope = new QLabel;
    // The size is in logical pixels and 2.0 is the device pixel ratio, so the 48 by 48 icon is
    // requested as 96 by 96 real pixels and stays sharp on dense screens.
    envelope->setPixmap(kitIconImage(KitIcon::mail, CurrentTheme::instance().colors().accent, kEnvelope)
                            .pixmap(QSize(kEnvelope, kEnvelope), 2.0));
    envelope->setAlignment(Qt::AlignHCenter);
    column->addWidget(envelope);
    column->addWidget(AuthScreenKit::translated(AuthScreenKit::title(QString()), QStringLiteral("auth_check_email")));
    column->addWidget(
        AuthScreenKit::translated(AuthScreenKit::subtitle(QString()), QStringLiteral("auth_verification_sent")));
    m_email = AuthScreenKit::subtitle(QString());
    // font() gives a read-only reference, so the weight is changed on a copy that is then set
    // back.
    QFont emailFont = m_email->font();
    emailFont.setWeight(QFont::DemiBold);
    m_email->setFont(emailFont);
    column->addWidget(m_email);

    auto *waitingRow = new QHBoxLayout;
    waitingRow->addStretch();
    waitingRow->addWidget(new Spinner(12, 1.5));
    waitingRow->addWidget(
        AuthScreenKit::translated(AuthScreenKit::subtitle(QString()), QStringLiteral("auth_waiting_verification")));
    waitingRow->addStretch();
    column->addLayout(waitingRow);

    QPointer<VerifyEmailBloc> weak(bloc);
    m_resend = new LiquidGlassPillButton(translate(QStringLiteral("auth_resend_verification")),
                                         [weak] {
                                             if (weak) {
                                                 weak->add(ResendVerifyEmailEvent{});
                                             }
                                         },
                                         CurrentTheme::instance().colors().accent);
    column->addWidget(m_resend, 0, Qt::AlignHCenter);
    // Takes the button's place while a message is being sent; onState shows exactly one of the
    // two.
    m_resendSpinner = new Spinner(20, 2);
    column->addWidget(m_resendSpinner, 0, Qt::AlignHCenter);
    m_resendSpinner->hide();

    m_back = new AuthLink(QString(), translate(QStringLiteral("auth_back_to_sign_in")), [this] {
        if (AppRouter *router = AppRouter::of(this)) {
            router->goNamed(QStringLiteral("login"));
        }
    });
    column->addWidget(m_back, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthCard(content));
    AuthScreenKit::whenLanguageChanges(this, [this] {
        m_resend->setLabel(translate(QStringLiteral("auth_resend_verification")));
        m_back->setTexts(QString(), translate(QStringLiteral("auth_back_to_sign_in")));
    });
    connect(bloc, &BlocBase::stateChanged, this, &VerifyEmailRoute::onState);
    // Applies the state the bloc already has, since a change emitted before the connection above
    // would not be delivered. With a bloc that has not started yet, the address is empty and its
    // label is hidden.
    onState();
}

void VerifyEmailRoute::onState()
{
    if (!m_bloc) {
        return;
    }
    const VerifyEmailState state = m_bloc->state();
    // Read anew on each state, because the bloc learns the address only when it handles its
    // initial event, just before it emits waiting.
    m_email->setText(m_bloc->email());
    m_email->setVisible(!m_bloc->email().isEmpty());
    // A resend goes through loading, finishLoading, then resent or error. The button returns at
    // finishLoading, and the message follows with the last state. Polling emits nothing until the
    // address is verified, so it does not disturb the button.
    const bool loading = state.kind == VerifyEmailState::loading;
    m_resend->setVisible(!loading);
    m_resendSpinner->setVisible(loading);
    switch (state.kind) {
    case VerifyEmailState::verified:
        if (AppRouter *router = AppRouter::of(this)) {
            // Goes to splash rather than straight to main: the splash decision runs again, now
            // finds the address verified, and loads the data that the main screen comes after.
            router->goNamed(QStringLiteral("splash"));
        }
        break;
    case VerifyEmailState::resent:
        AuthScreenKit::showSuccess(translate(QStringLiteral("auth_verification_email_sent")), this);
        break;
    case VerifyEmailState::error:
        // The state carries the translation key of the failure's sentence (userError).
        AuthScreenKit::showError(translate(state.message), this);
        break;
    // initial, waiting, loading and finishLoading need no more than the visibility set above.
    default:
        break;
    }
}
