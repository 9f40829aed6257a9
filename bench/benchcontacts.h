// The contact-list message the benchmarks decode and encode.
#ifndef BENCHCONTACTS_H
#define BENCHCONTACTS_H

#include <string>
#include <vector>

#include "srvwire.h"

// One contact: DN, names, status, folder, groups and a details record.
inline tqsrv::Field benchContact(int i)
{
    using tqsrv::Field;
    // The number goes into five of the texts below, so contacts differ from one another and each
    // further digit of i makes an entry five characters longer.
    std::string n = std::to_string(i);
    // Groups repeat across contacts: number 45 gets "Team 5" and "Project 3", and the same pair
    // comes round again after 280 contacts.
    std::vector<Field> groups = {Field::textField(160, "Team " + std::to_string(i % 40)),
                                 Field::textField(160, "Project " + std::to_string(i % 7))};
    // The last field widens i before multiplying, so the product isn't cut to 32 bits.
    std::vector<Field> details = {Field::textField(150, "+1 555 01" + n),
                                  Field::textField(151, "Example Company " + std::to_string(i % 90)),
                                  Field::textField(153, "Engineer, level " + std::to_string(i % 5)),
                                  Field::textField(154, "Building " + std::to_string(i % 12) + ", room " + n),
                                  Field::number(155, 8, (uint64_t)i * 7919u)};
    // Groups and details are lists inside the contact's own list, so coding one contact means
    // recursing.
    return Field::list(132, {Field::textField(89, "cn=user" + n + ",ou=people,o=example", 13),
                             Field::textField(146, "User Number " + n),
                             Field::textField(147, "user" + n + "@example.net"),
                             Field::number(126, 6, (uint64_t)(i % 7)),
                             Field::number(127, 8, (uint64_t)(i % 100)),
                             Field::list(149, groups, 17), Field::list(161, details)});
}

#endif
