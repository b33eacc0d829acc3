#pragma once
// The geometry records as script objects. Scripts have no records: a record
// travels as an object that holds one by value, whose fields are published
// properties of 32-bit floats. A handler that returns a record, or a read of
// a record-valued property, makes a new wrapper for the script each time;
// a handler taking a record reads (or, for a var parameter, writes) the one
// its wrapper holds. A script makes an empty one with Create.
#include "foundation/runtime/Component.h"
#include "platform/canvas/Geometry.h"

namespace quil {

template <class R>
class TzkwRecordWrapper : public TPersistent {
public:
  TzkwRecordWrapper() = default;
  explicit TzkwRecordWrapper(const R& ARecord) : FRecord(ARecord) {}

  // A copy of the record held.
  R GetRect() const { return FRecord; }
  // The record itself.
  R* GetRectP() { return &FRecord; }
  const R* GetRectP() const { return &FRecord; }

  // From a wrapper of the same kind.
  void Assign(const TPersistent* Source) override {
    if (const auto* same = dynamic_cast<const TzkwRecordWrapper*>(Source))
      FRecord = same->FRecord;
    else
      TPersistent::Assign(Source);
  }

private:
  R FRecord{};
};

class TzkwRectF : public TzkwRecordWrapper<TRectF> {
public:
  using TzkwRecordWrapper::TzkwRecordWrapper;
};

class TzkwPointF : public TzkwRecordWrapper<TPointF> {
public:
  using TzkwRecordWrapper::TzkwRecordWrapper;
};

class TzkwVector : public TzkwRecordWrapper<TVector> {
public:
  using TzkwRecordWrapper::TzkwRecordWrapper;
};

class TzkwMatrix : public TzkwRecordWrapper<TMatrix> {
public:
  using TzkwRecordWrapper::TzkwRecordWrapper;
};

// Publishes the four classes with their fields (once).
void zkwPublishGeometryWrappers();

}  // namespace quil
