// The libmpv engine (being written).
