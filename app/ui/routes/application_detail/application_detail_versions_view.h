#pragma once

#include "data/app_version.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class ApplicationDetailBloc;
class ApplicationDetailView;
class QVBoxLayout;
class QLabel;
class LiquidGlassPillButton;

// The versions tab: the stored store-listing versions of the application, newest release first,
// each with its export, edit and delete actions as the role allows; for a competitor a button
// that looks for a newer store version.
class ApplicationDetailVersionsView : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationDetailVersionsView(QWidget *parent = nullptr);
    void refresh(ApplicationDetailView *page);

    // The actions a version's tile offers ("export", "edit", "delete").
    static QStringList tileActions(const AppVersion &version, bool canEdit, bool canDelete, bool canEditDialog);
    int tileCount() const { return m_tileCount; }
    LiquidGlassPillButton *checkButton() const { return m_check; }
    LiquidGlassPillButton *addButton() const { return m_add; }

private:
    static QCoro::Task<void> openAddMenu(QPointer<ApplicationDetailView> page, QPointer<LiquidGlassPillButton> anchor,
                                         QPointer<ApplicationDetailBloc> bloc);

    QVBoxLayout *m_list = nullptr;
    QLabel *m_title = nullptr;
    LiquidGlassPillButton *m_check = nullptr;
    LiquidGlassPillButton *m_add = nullptr;
    QWidget *m_content = nullptr;
    int m_tileCount = 0;
    QString m_signature;
};
