#pragma once
// The three kinds of value a field holds, shared by the fields, the record store and the reading
// of a result.
enum class FieldType { Integer, Float, String };
