#pragma once
#include "common/QuilWarning.h"

class QuilError : public QuilWarning {
public:
    QuilError(const std::string& message, const std::string& subject, const std::string& extra);

    const char* GetTagName() const override;
    // Attaches a (class, name) pair, rendered as one crossReference child per call, in order.
    void CrossReference(const std::string& className, const std::string& name);

    const std::string& GetExtra() const { return extra; }

private:
    std::string extra;
};
