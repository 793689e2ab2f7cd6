/*
 * Opens the discovery dialog and binds a run's life to it: the constructor creates the run, puts a
 * view over it and starts it last, and the run is disposed when the dialog's layer finishes.
 */
#include "resources/widgets/dialogs/keyword_discovery_dialog.h"

#include "resources/widgets/dialogs/discovery_run.h"
#include "resources/widgets/dialogs/discovery_view.h"

#include <QVBoxLayout>

QCoro::Task<void> KeywordDiscoveryDialog::show(QWidget *context, Arguments arguments, bool barrierDismissible)
{
    auto shown = showBlurDialog<bool>(
        [arguments](DialogScope scope) { return new KeywordDiscoveryDialog(arguments, scope); }, context,
        barrierDismissible);
    co_await std::move(shown);
}

KeywordDiscoveryDialog::KeywordDiscoveryDialog(Arguments arguments, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, Placement{arguments.anchorX, 16, 0}, parent),
      m_run(new DiscoveryRun(arguments, this)), m_view(nullptr)
{
    setObjectName(QStringLiteral("KeywordDiscoveryDialog"));
    m_view = new DiscoveryView(this, m_run);
    body()->addWidget(m_view, 1);
    if (scope.layer()) {
        connect(scope.layer(), &BlurDialogLayer::finished, m_run, [run = m_run] { run->dispose(); });
    }
    m_run->start();
}

// Covers a scope without a layer; the run is a child object, so it still exists here.
KeywordDiscoveryDialog::~KeywordDiscoveryDialog() { m_run->dispose(); }
