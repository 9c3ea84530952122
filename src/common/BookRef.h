#pragma once

#include <QString>

// One account book as a login hands it over and as the program keeps it while it is open: the id and name
// of its admin_tuvo row.
struct BookRef {
    qint64 id = 0;
    QString name;
    bool isOpen() const { return id > 0; }
};
