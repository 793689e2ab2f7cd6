#pragma once

#include <QString>

#include <exception>

// The text form of a failure as the main window reports it: the backend's exceptions as their
// class name and message, anything else by its own text.
QString mainErrorText(std::exception_ptr error);

// The text of a failure as the error toasts of the settings, team and account screens show it:
// the error's own text.
QString failureText(std::exception_ptr failure);
