#pragma once
// A handle on one row of a data set, which goes on naming that row whatever is read, sorted,
// filtered, inserted or deleted around it, as a persistent model index does. What holds on to a
// row across a turn of the event loop (a selection, a run over many rows, the viewer) holds a
// handle, never the row's record number.

#include <memory>
#include <string>

class TDataSet;

namespace data {

// Where the row of a handle stands; kept by its data set, shared by the handles on the row.
struct RowPlace {
    int record = -1;    // its record among the data set's records; -1 while it is not among them
    bool gone = false;  // deleted, its insert cancelled, its change dropped, or the data set closed
    std::string rowId;  // while it is not among the records: the row read anew that it is
};

class RowHandle {
public:
    RowHandle() = default;

    // The row's record now; -1 when it is not among the records (gone, left out by the view, or
    // not read again yet since a new view).
    int Record() const noexcept { return place_ ? place_->record : -1; }
    // The row no longer exists in the data set (or the handle names none).
    bool Gone() const noexcept { return !place_ || place_->gone; }

    // Copies of one handle are equal; two handles given out for one row are not.
    friend bool operator==(const RowHandle& a, const RowHandle& b) noexcept { return a.place_ == b.place_; }

private:
    friend class ::TDataSet;
    explicit RowHandle(std::shared_ptr<RowPlace> place) : place_(std::move(place)) {}

    std::shared_ptr<RowPlace> place_;
};

}  // namespace data
