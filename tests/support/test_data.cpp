/*
 * Prefixes the name with a support folder fixed at compile time.
 */
#include "support/test_data.h"

QString support::testData(const QString& relative) {
    return QStringLiteral(BRINDLEWICK_TEST_SUPPORT_DIR "/") + relative;
}
