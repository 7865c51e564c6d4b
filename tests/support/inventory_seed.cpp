#include "tests/support/inventory_seed.h"

#include "app/core/database.h"

namespace orvane::test {

namespace {

template <class R>
qint64 seed(const std::function<void(R&)>& fill)
{
    auto record = std::make_shared<R>();
    fill(*record);
    Session session = SessionLocal();
    session.add(record);
    session.commit();
    return record->id.value();
}

} // namespace

qint64 seed_device(const std::function<void(Device&)>& fill)
{
    return seed(fill);
}

qint64 seed_port(const std::function<void(OpenPort&)>& fill)
{
    return seed(fill);
}

qint64 seed_web_service(const std::function<void(WebService&)>& fill)
{
    return seed(fill);
}

} // namespace orvane::test
