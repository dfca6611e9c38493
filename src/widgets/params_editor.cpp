/*
 * Builds an empty widget: the provider is left unnamed and is neither stored nor read.
 */
#include "widgets/params_editor.h"

ParamsEditor::ParamsEditor(RequestProvider&, QWidget* parent) : QWidget(parent) {}
