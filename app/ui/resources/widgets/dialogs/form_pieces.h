#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;
class DialogFrame;

// Pieces shared by the add-application and add-version forms.
namespace form_pieces {

// Finishes the form's frame: a close button (dismissing `dialog`) at the trailing end of
// `header`, the header on top of `outer`, and below it a frameless scrolling body that takes the
// rest. Gives the body's column (its parent widget is the body) for the form's sections.
QVBoxLayout *addHeaderAndBody(DialogFrame *dialog, QWidget *form, QVBoxLayout *outer, QHBoxLayout *header);

} // namespace form_pieces
