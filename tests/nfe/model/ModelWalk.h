#pragma once
// Walks a model object through the generated field visitors: fills every field
// with a value of its own, flattens an object into "path=value" lines plus
// the addresses of every group, list and item it owns, and gives an object
// the list shapes of another.
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "ModelFields.h"

namespace quil::modeltest {

template <class T>
struct IsAdoptedList : std::false_type {};
template <class L>
struct IsAdoptedList<TAdoptedList<L>> : std::true_type {};

template <class T>
concept Collection = requires {
  typename T::Item;
}
&&std::is_base_of_v<TModelCollection<typename T::Item>, T>;

template <class T>
concept HasFields = requires(T& t) {
  ForEachField(t, [](const char*, auto&) {});
};

// Gives every field a value that no other field and no default holds.
class Filler {
public:
  // Items added to every list met, so nested lists multiply.
  static constexpr int ItemsPerList = 2;

  template <class T>
  void Fill(T& value) {
    if constexpr (IsAdoptedList<T>::value) {
      Fill(*value);
    } else if constexpr (Collection<T>) {
      if constexpr (HasFields<T>) FillFields(value);
      for (int i = 0; i < ItemsPerList; ++i) Fill(*value.New());
    } else if constexpr (HasFields<T>) {
      FillFields(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      value = "text " + std::to_string(++FCounter);
    } else if constexpr (std::is_same_v<T, int>) {
      value = ++FCounter;
    } else if constexpr (std::is_same_v<T, double>) {
      value = ++FCounter + 0.25;
    } else if constexpr (std::is_same_v<T, Currency>) {
      value = Currency::FromRaw(++FCounter * 10001);
    } else if constexpr (std::is_enum_v<T>) {
      // Ordinal 1 exists in every enumeration; a field already there takes 0.
      value = static_cast<T>(static_cast<std::underlying_type_t<T>>(value) == 1 ? 0 : 1);
    } else {
      static_assert(!sizeof(T), "a model field of a kind the filler does not know");
    }
  }

private:
  template <class T>
  void FillFields(T& group) {
    ForEachField(group, [&](const char*, auto& field) { Fill(field); });
  }

  int FCounter = 0;
};

struct Flat {
  std::vector<std::string> Lines;
  std::set<const void*> Objects;
};

template <class T>
void Flatten(const T& value, const std::string& path, Flat& out);

template <class T>
void FlattenFields(const T& group, const std::string& path, Flat& out) {
  ForEachField(group, [&](const char* name, const auto& field) { Flatten(field, path + "." + name, out); });
}

template <class T>
void Flatten(const T& value, const std::string& path, Flat& out) {
  if constexpr (IsAdoptedList<T>::value) {
    out.Objects.insert(value.get());
    Flatten(*value, path, out);
  } else if constexpr (Collection<T>) {
    if constexpr (HasFields<T>) FlattenFields(value, path, out);
    out.Lines.push_back(path + ".Count=" + std::to_string(value.Count()));
    for (int i = 0; i < value.Count(); ++i) {
      out.Objects.insert(value.Items(i));
      Flatten(*value.Items(i), path + "[" + std::to_string(i) + "]", out);
    }
  } else if constexpr (HasFields<T>) {
    out.Objects.insert(&value);
    FlattenFields(value, path, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.Lines.push_back(path + "=" + value);
  } else if constexpr (std::is_same_v<T, Currency>) {
    out.Lines.push_back(path + "=" + std::to_string(value.Raw()) + "/10000");
  } else if constexpr (std::is_enum_v<T>) {
    out.Lines.push_back(path + "=#" + std::to_string(static_cast<int>(value)));
  } else {
    out.Lines.push_back(path + "=" + std::to_string(value));
  }
}

template <class T>
Flat Flatten(const T& value) {
  Flat out;
  Flatten(value, "", out);
  return out;
}

template <class T>
void Shape(const T& Source, T& Target);

template <class T>
void ShapeFields(const T& Source, T& Target) {
  std::vector<const void*> fields;
  ForEachField(Source, [&](const char*, const auto& f) { fields.push_back(&f); });
  size_t i = 0;
  ForEachField(Target, [&](const char*, auto& f) {
    using F = std::remove_reference_t<decltype(f)>;
    Shape(*static_cast<const F*>(fields[i++]), f);
  });
}

// Adds to Target as many items to every list as Source's lists hold,
// recursively, each item with its class's defaults.
template <class T>
void Shape(const T& Source, T& Target) {
  if constexpr (IsAdoptedList<T>::value) {
    Shape(*Source, *Target);
  } else if constexpr (Collection<T>) {
    if constexpr (HasFields<T>) ShapeFields(Source, Target);
    for (int i = 0; i < Source.Count(); ++i) Shape(*Source.Items(i), *Target.New());
  } else if constexpr (HasFields<T>) {
    ShapeFields(Source, Target);
  }
}

}  // namespace quil::modeltest
