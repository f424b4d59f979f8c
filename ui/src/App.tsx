import { AppShell } from './app/AppShell';

export default function App() {
  return <AppShell />;
}
