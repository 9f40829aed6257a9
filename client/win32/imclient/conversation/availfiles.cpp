/*
 * Frees the entries of the list, which holds bare pointers.
 */
#include "availfiles.h"

void CAvailFiles::DeleteAll()
{
    while (m_list.GetCount())
        delete (CAvailFile *)m_list.RemoveHead();
}
