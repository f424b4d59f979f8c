import { createRoot } from 'react-dom/client';
import '@fontsource-variable/inter';
import '@fontsource-variable/plus-jakarta-sans';
import './index.css';
import App from './App';
import { installDocumentHandlers } from './lib/documentHandlers';

installDocumentHandlers();
createRoot(document.getElementById('root')!).render(<App />);
