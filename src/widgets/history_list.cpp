#include "widgets/history_list.h"

HistoryList::HistoryList(RequestProvider&, QWidget* parent) : QWidget(parent) {}
