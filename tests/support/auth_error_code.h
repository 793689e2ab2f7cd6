#pragma once

#include <QString>
#include <functional>

namespace testkit {

// The code of the sign-in error `action` throws; "<no error>" when it throws none.
QString authErrorCode(const std::function<void()> &action);

} // namespace testkit
