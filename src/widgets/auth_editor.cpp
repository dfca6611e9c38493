/*
 * Constructs a blank widget; the provider passed in is left unused.
 */
#include "widgets/auth_editor.h"

AuthEditor::AuthEditor(RequestProvider&, QWidget* parent) : QWidget(parent) {}
