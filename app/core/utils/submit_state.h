#pragma once

#include "services/errors/error_text.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Where a form's submission stands. A submission goes initial → loading → finishLoading →
// success or error; `message` is the error's translation key.
struct SubmitState {
    enum Kind { initial, loading, finishLoading, success, error };
    Kind kind = initial;
    QString message; // error: a translation key

    // Whether the form is waiting for its answer.
    bool busy() const { return kind == loading; }
};

// Runs one submission: tells loading, awaits the work, then tells finishLoading and success, or
// finishLoading and the failure as an error (its key from userError with `use`). Ends quietly,
// telling nothing more, when `guard` is gone by the time the work is done.
QCoro::Task<void> runSubmit(QPointer<QObject> guard, std::function<void(SubmitState)> tell,
                            std::function<QCoro::Task<void>()> work, ErrorUse use);
